#pragma once
// The node page's texts and the rules of its settings, apart from the widgets:
// the status labels, the transfer size shown in whole megabytes, and the port and
// multicast group a link can use.
#include <QString>

#include "zu/core/core_types.h"

namespace zu {

// "Down", "Ready" or "Error"; empty for any other value.
QString nodedb_network_text(u32 status);
// What is shown beside the status: why the link is not listening, or, while it
// listens, why its announcements fail; empty when all is well.
QString nodedb_reason_text(u32 status, const QString& link_reason, const QString& discovery_error);
// "-" for port 0 (not listening).
QString nodedb_port_text(u32 port);
QString nodedb_nodes_text(s32 connected, s32 pending, s32 unresponsive);
QString nodedb_cameras_text(s32 connected, s32 available, s32 lost);
QString nodedb_bandwidth_text(f32 in, f32 out);
// "-" while nothing is pending.
QString nodedb_transfers_text(u32 pending, s32 active);

constexpr s32 NODEDB_TransferSizeMinMB = 1;
constexpr s32 NODEDB_TransferSizeMaxMB = 999;
// Stored bytes as the spin box shows them: whole MiB rounded down, within 1..999.
s32 nodedb_transfer_size_mb(s32 bytes);
s32 nodedb_transfer_size_bytes(s32 mb);

constexpr s32 NODEDB_PortMin = 1;
constexpr s32 NODEDB_PortMax = 65535;
bool nodedb_port_valid(s64 port);
// A dotted IPv4 address in 224.0.0.0/4.
bool nodedb_multicast_valid(const QString& text);

}  // namespace zu
