/*
 * Attach stores the socket and builds its cutter; the destructor closes the socket only when
 * owns_socket is set.
 */
#include "tidelink/tltcpsession.h"

#include "tidelink/tlsocket.h"

TLTCPSession::~TLTCPSession() {
  if (owns_socket.load()) TLSockClose(socket.load());
}

void TLTCPSession::Attach(TLSocket s, const TLPacketEncodeExtraHead& codec) {
  socket.store(s);
  cutter = std::make_unique<TLDirectCutter>(codec, s);
}
