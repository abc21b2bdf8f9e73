#pragma once
// A set of IP networks, such as "127.0.0.0/8" and "::1": who may see the metrics, which proxies'
// X-Forwarded-For is believed. IPv4 addresses match their IPv4-mapped IPv6 forms too.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace collector {

class address_set {
public:
  // Adds "ADDRESS" or "ADDRESS/BITS"; false when it is neither.
  bool add(std::string_view network);
  bool contains(std::string_view address) const;
  bool empty() const { return networks_.empty(); }

  // 16 bytes, IPv4 as IPv4-mapped IPv6; nullopt for anything but an address.
  static std::optional<std::array<unsigned char, 16>> parse(std::string_view address);
  // What a client's limits are counted by: an IPv6 address's /64, the least one subscriber is
  // given ("2001:db8:1:2::/64"); an IPv4 address, IPv4-mapped or not, as itself. Anything else as
  // it is.
  static std::string network_of(std::string_view address);

private:
  struct network {
    std::array<unsigned char, 16> address;
    unsigned bits;
  };
  std::vector<network> networks_;
};

} // namespace collector
