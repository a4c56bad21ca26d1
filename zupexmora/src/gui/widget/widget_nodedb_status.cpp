/*
 * Turns plain numbers and texts into what the node page shows, and checks or converts what its
 * settings accept. Results depend on the arguments alone, so the functions can be called in any
 * order.
 */
#include "gui/widget/widget_nodedb_status.h"

#include <arpa/inet.h>

#include <QtGlobal>

#include "zu/app/app_network.h"

namespace zu {

QString nodedb_network_text(u32 status) {
  switch (status) {
    case NETWORK_Down:
      return QStringLiteral("Down");
    case NETWORK_Ready:
      return QStringLiteral("Ready");
    case NETWORK_Error:
      return QStringLiteral("Error");
    // updateNetwork takes the empty text as the sign of an unknown status.
    default:
      return QString();
  }
}

// Once the link is ready its own reason is dropped, and only a discovery error is shown.
QString nodedb_reason_text(u32 status, const QString& link_reason, const QString& discovery_error) {
  if (status != NETWORK_Ready) return link_reason;
  return discovery_error.isEmpty() ? QString() : QStringLiteral("discovery: %1").arg(discovery_error);
}

QString nodedb_port_text(u32 port) { return port == 0 ? QStringLiteral("-") : QString::number(port); }

QString nodedb_nodes_text(s32 connected, s32 pending, s32 unresponsive) {
  return QString::asprintf("%d connected (%d pending, %d unresponsive)", connected, pending, unresponsive);
}

QString nodedb_cameras_text(s32 connected, s32 available, s32 lost) {
  return QString::asprintf("%d connected (%d available, %d lost)", connected, available, lost);
}

QString nodedb_bandwidth_text(f32 in, f32 out) {
  return QString::asprintf("%.2f MB/sec (%.2f in, %.2f out)", double(in + out), double(in), double(out));
}

QString nodedb_transfers_text(u32 pending, s32 active) {
  if (pending == 0) return QStringLiteral("-");
  return QString::asprintf("%u pending (%d active)", pending, active);
}

s32 nodedb_transfer_size_mb(s32 bytes) {
  // Zero and negative sizes come out as 1.
  return qBound(NODEDB_TransferSizeMinMB, bytes >> 20, NODEDB_TransferSizeMaxMB);
}

s32 nodedb_transfer_size_bytes(s32 mb) {
  // Clamping before the shift keeps the result in range: 999 gives 1047527424, while 2048 would
  // overflow an s32.
  return qBound(NODEDB_TransferSizeMinMB, mb, NODEDB_TransferSizeMaxMB) << 20;
}

bool nodedb_port_valid(s64 port) { return port >= NODEDB_PortMin && port <= NODEDB_PortMax; }

bool nodedb_multicast_valid(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  in_addr a{};
  // inet_pton stops at the first null character, so without the check a valid address followed by
  // one and more text would pass.
  if (text.isEmpty() || bytes.contains('\0') || inet_pton(AF_INET, bytes.constData(), &a) != 1) return false;
  const u32 first = u32(ntohl(a.s_addr)) >> 24;
  return first >= 224 && first <= 239;
}

}  // namespace zu
