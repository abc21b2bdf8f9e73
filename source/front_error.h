#pragma once
// The one failure of the main window's handler: it abandons the message being handled,
// and its text says in a few words what went wrong.

#include <stdexcept>
#include <string>

class EFrontError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
