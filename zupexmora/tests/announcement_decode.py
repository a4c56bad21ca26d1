#!/usr/bin/env python3
"""Decodes one node announcement datagram by its byte layout alone: the 64-byte
little-endian header, then the root field node and its children (16-byte nodes
whose links are offsets from the node that holds them). Prints one line per item."""
import struct
import sys

HEADER = struct.Struct("<IIIIIHHIIIIIIIIQ")
NODE = struct.Struct("<IHBBII")
TYPES = {3: "S64", 6: "Str", 9: "Object"}

data = open(sys.argv[1], "rb").read()
(marker, num_bytes, data_offset, seq_num, user_id, msg_id, _r0, msg_type, flags, _r1,
 src_id, src_session, _r2, dst_id, dst_session, _r3) = HEADER.unpack_from(data, 0)
assert HEADER.size == 64 and marker == 0x757A and num_bytes == len(data), (hex(marker), num_bytes, len(data))
print(f"header msg_id={msg_id} msg_type={msg_type} flags={flags} seq_num={seq_num} user_id={user_id}")

size, field, datatype, _, next_offset, base_offset = NODE.unpack_from(data, data_offset)
print(f"root {field} {TYPES.get(datatype, datatype)}")
at = data_offset + base_offset
while True:
    size, field, datatype, _, next_offset, base_offset = NODE.unpack_from(data, at)
    payload = data[at + base_offset: at + base_offset + size]
    if datatype == 3:
        value = struct.unpack("<q", payload)[0]
    elif datatype == 6:
        value = payload.rstrip(b"\0").decode("utf-8")
    else:
        value = payload.hex()
    print(f"field {field} {TYPES.get(datatype, datatype)} {value}")
    if next_offset == 0:
        break
    at += next_offset
