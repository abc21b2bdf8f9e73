// Asks an X window to close the way a window manager's close box does: a WM_DELETE_WINDOW client message.
// Usage: korvanis_e2e_close WINDOW_ID (decimal or 0x hex). Fails if the window does not take that request.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// XCB hands out replies and errors as malloc'd blocks that the caller must release with free(), so
// the default delete would be wrong for them.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  // The 0 asks the server to create the atom if it does not exist yet. With no place given for an
  // error, a null reply is the only sign of failure, and it becomes XCB_ATOM_NONE.
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

bool TakesDeleteRequests(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t protocols,
                         xcb_atom_t deleteWindow) {
  // The first 0 leaves the property in place, and the last two numbers read up to 64 four-byte
  // units from its start, so 64 atoms at most.
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), nullptr));
  // A window without the property answers with format 0. The format must be 32 before the value
  // may be read as an array of atoms.
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 8 bytes are two atoms.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i)
    if (atoms[i] == deleteWindow) return true;
  return false;
}

}  // namespace

// Exits with 2 for a bad argument, 1 when the display, the window or the sending fails, and 0 once
// the server has accepted the event.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WINDOW_ID\n", argv[0]);
    return 2;
  }
  char* end = nullptr;
  // Base 0 also reads a leading zero as octal, so 010 means window 8.
  const unsigned long id = std::strtoul(argv[1], &end, 0);
  // Refuses text without digits, trailing characters, 0 (no window in X) and anything wider than
  // the 32 bits of an X id.
  if (end == argv[1] || *end != '\0' || id == 0 || id > 0xffffffffUL) {
    std::fprintf(stderr, "%s: not a window id: %s\n", argv[0], argv[1]);
    return 2;
  }
  const auto window = static_cast<xcb_window_t>(id);

  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even on failure, so the state has to be asked for, and that
  // object still needs xcb_disconnect.
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    xcb_disconnect(connection);
    return 1;
  }
  const xcb_atom_t protocols = InternAtom(connection, "WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = InternAtom(connection, "WM_DELETE_WINDOW");
  if (!TakesDeleteRequests(connection, window, protocols, deleteWindow)) {
    std::fprintf(stderr, "%s: window 0x%x does not take WM_DELETE_WINDOW\n", argv[0], window);
    xcb_disconnect(connection);
    return 1;
  }

  xcb_client_message_event_t event;
  // The event goes out as a fixed 32-byte block, so the data words not set below must be zero
  // rather than leftover stack contents.
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = protocols;
  event.data.data32[0] = deleteWindow;
  event.data.data32[1] = XCB_CURRENT_TIME;
  // An empty event mask sends it to the client that created the window, as a window manager does.
  xcb_void_cookie_t cookie =
      xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  // Waits for the server's verdict, so the event has been dealt with before the connection closes.
  // Null means it was accepted, not that the window has closed. The error is a separate block and
  // can be read after disconnecting.
  Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
  xcb_disconnect(connection);
  if (error) {
    std::fprintf(stderr, "%s: sending the close request failed (X error %d)\n", argv[0], error->error_code);
    return 1;
  }
  return 0;
}
