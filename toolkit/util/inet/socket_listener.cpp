#include "toolkit/util/inet/socket_listener.h"

#include <algorithm>
#include <climits>
#include <type_traits>

#include "toolkit/util/inet/inet_address.h"
#include "toolkit/util/inet/socket_error.h"
#include "toolkit/util/inet/unix_address.h"

namespace bex::inet {

template <typename A>
socket_listener<A>::~socket_listener() {
  int32_t expected = listening;
  if (_state.compare_exchange_strong(expected, closing)) {
    _socket.shutdownAndClose();
    _state.store(closed);
    _isBound = false;
  }
  // A listener that was bound but never listening: its descriptor goes without a shutdown.
  if (_socket.isOpen()) _socket.close();
}

template <typename A>
int32_t socket_listener<A>::_openListeningSocket() {
  int32_t current = closed;
  if (!_state.compare_exchange_strong(current, open)) {
    current = closing;
    if (!_state.compare_exchange_strong(current, open)) return current;
  }
  _lastError = 0;
  if (!_address.isValid()) {
    _lastError = _address.error();
    _close();
    return closed;
  }
  if (!_socket.isOpen()) {
    if (const int err = _socket.open(_address.socketType()); err != 0) {
      _lastError = err;
      _close();
      return closed;
    }
  }
  _socket.setReuseAddress(_reuseAddress);
  try {
    _socket.bind(_address);
  } catch (const socket_error& e) {
    _lastError = e.errorNumber();
    _close();
    return closed;
  }
  _isBound = true;
  if (_deferAccept && _socket.isOpen()) _socket.setDeferAccept(defer_accept_seconds);
  if constexpr (std::is_same_v<A, inet_address>) {
    if (_address.isPortAny()) {
      inet_address bound;
      bound.getsockname(_socket.fd());
      if (bound.isValid()) _address.resolvePort(bound);
    }
  }
  return open;
}

template <typename A>
bool socket_listener<A>::listen() {
  int32_t current = open;
  if (!_state.compare_exchange_strong(current, listening)) return current == listening;
  try {
    _socket.listen(static_cast<int>(std::min<uint32_t>(_backlog, INT_MAX)));
  } catch (const socket_error& e) {
    _lastError = e.errorNumber();
    _close();
    return false;
  }
  _lastError = 0;
  return true;
}

template <typename A>
void socket_listener<A>::_close() noexcept {
  _socket.shutdownAndClose();
  _state.store(closed);
  _isBound = false;
}

template class socket_listener<inet_address>;
template class socket_listener<unix_address>;

}  // namespace bex::inet
