#pragma once
// PTP over USB (the still-image class): commands, data phases and responses as
// bulk containers with a 12-byte header (length, type, code, transaction id),
// events as interrupt containers, and the class requests that cancel a
// transaction, read the device status and reset the device.
//
// The framing talks to the endpoints through usbpipe_t only, so it runs the same
// over libusb and over a scripted endpoint in the tests. Every length the device
// sends is checked against what arrived; storage grows with the bytes that
// arrived, never with a count the device declared.
#include <vector>

#include "zu/mtp/mtp_buffer.h"
#include "zu/mtp/mtp_io.h"

namespace zu {

struct transport_t;

constexpr u16 USBPTP_Command = 1;
constexpr u16 USBPTP_Data = 2;
constexpr u16 USBPTP_Response = 3;
constexpr u16 USBPTP_Event = 4;
constexpr u32 USBPTP_HeaderSize = 12;
constexpr u32 USBPTP_MaxParams = 5;

// Class requests of the still-image interface.
constexpr u8 USBPTP_RequestCancel = 0x64;
constexpr u8 USBPTP_RequestExtendedEvent = 0x65;
constexpr u8 USBPTP_RequestReset = 0x66;
constexpr u8 USBPTP_RequestStatus = 0x67;
constexpr u8 USBPTP_RequestTypeOut = 0x21;  // host to device, class, interface
constexpr u8 USBPTP_RequestTypeIn = 0xA1;   // device to host, class, interface

constexpr u32 USBPTP_StageSize = 16384;     // first data packet(s) and responses
constexpr u32 USBPTP_ChunkSize = 1u << 20;  // one bulk transfer of a long data phase
constexpr u32 USBPTP_SessionId = 1;
// Bytes asked of one interrupt read: more than any packet, so no packet overflows it.
constexpr u32 USBPTP_EventRead = 512;
constexpr u32 USBPTP_EventMax = 1024;   // longer event containers are skipped by their length
constexpr u32 USBPTP_StatusTries = 16;  // Device_Busy answers to a status request after a cancel
constexpr u32 USBPTP_StatusWaitMs = 25; // between those tries
constexpr u32 USBPTP_DrainLimit = 8;    // containers of other transactions skipped to find our response
constexpr u32 USBPTP_LateLimit = 1024;  // how far behind a late response's transaction may be
constexpr u64 USBPTP_LeftoverMax = 64ull << 20;  // bytes read off the pipe before it is reset instead

// The endpoints of one claimed still-image interface. Transfers return the bytes
// moved or a usberror_t (< 0); an in-transfer ends early on a short packet.
struct usbpipe_t {
  void* ctx;
  s32 (*bulk_out)(void* ctx, const u8* data, u32 size);
  s32 (*bulk_in)(void* ctx, u8* data, u32 size);
  s32 (*clear_halt)(void* ctx, bool in);
  s32 (*control)(void* ctx, u8 request_type, u8 request, u8* data, u16 size);
  s32 (*reset_device)(void* ctx);  // a port reset of the whole device (may be null)
  u32 max_packet;                  // of the bulk endpoints
  // One read of the event endpoint within its time limit: the library's code
  // (USBERROR_Timeout when the limit ended it) and, in `moved`, the bytes that
  // arrived before it ended, a time-out included. Null: no event endpoint.
  s32 (*interrupt_in)(void* ctx, u8* data, u32 size, u32& moved);
  // A bulk-in read with a short time limit, to take what is left on the pipe
  // without waiting a command's time-out (may be null: nothing is drained).
  s32 (*drain_in)(void* ctx, u8* data, u32 size);
};

struct usbcontainer_t {
  u32 length;  // as declared, header included
  u16 type;
  u16 code;
  u32 transaction_id;
  u32 params[USBPTP_MaxParams];
  u32 num_params;  // parameters present in the bytes given
};

struct usbptp_t {
  usbpipe_t pipe;
  u32 transaction_id;  // of the next command
  s32 last_error;      // usberror_t of the most recent failing call, 0 = none
  bool removed;        // a call found the device gone
  bool in_session;     // OpenSession answered OK and no CloseSession since
  u8 stage[USBPTP_StageSize];
};

// The event endpoint's reader: an event container may come over several reads
// (a time-out can end a read mid-container), so its bytes are kept until it is
// whole. Runs on its own thread beside the transactions; it shares only the
// pipe, never the usbptp_t.
struct usbevents_t {
  usbpipe_t pipe;
  u32 have;    // bytes of the container under way (kept up to USBPTP_EventMax)
  u32 length;  // its declared length, 0 until its header is in
  u8 bytes[USBPTP_EventMax];
};

enum class usbphase_t { None, In, Out };

void usbptp_init(usbptp_t& obj, const usbpipe_t& pipe);

// Writes a container of header and parameters into out (room for 32 bytes);
// returns its length.
u32 usbptp_encode(u8* out, u16 type, u16 code, u32 transaction_id, const u32* params, u32 count);
// Reads a header and the parameters that fit in n bytes; false when n is shorter
// than a header or the declared length is.
bool usbptp_decode(const u8* bytes, u32 n, usbcontainer_t& out);

// One transaction: the command, the data phase (In fills buffer's payload, Out
// sends it), the response. Returns the PTP response code; 0x2002 when the
// exchange itself failed (last_error says how, when the USB library did).
u32 usbptp_transact(usbptp_t& obj, u32 operation, const u32* params, u32 count, usbphase_t phase,
                    mtpbuffer_t* buffer);

// The camera's session: OpenSession (transaction 0, session USBPTP_SessionId);
// a camera that still has one open (a session of ours that never ended) has it
// closed and opened again. Every other operation but GetDeviceInfo needs it.
bool usbptp_open_session(usbptp_t& obj);
void usbptp_close_session(usbptp_t& obj);

// Before a session opens: bytes still queued on the bulk-in pipe (a transfer
// cut short by a crash) would be taken for the answer to OpenSession. They are
// read off; a pipe that stays stalled or keeps sending is cleared of its stall,
// then given the class Device Reset request, then a reset of the USB device.
// False when the pipe could not be cleared (logged).
bool usbptp_clear_leftover(usbptp_t& obj);

// Class requests. The status is the PTP response code the device reports.
bool usbptp_cancel(usbptp_t& obj, u32 transaction_id);
bool usbptp_status(usbptp_t& obj, u16& code);
bool usbptp_reset(usbptp_t& obj);

void usbevents_init(usbevents_t& obj, const usbpipe_t& pipe);
// One read of the event endpoint. Returns the library's code (a time-out is no
// failure: its bytes are kept); every event the PTP layer expects that the read
// completed is appended to `out`, in the order it came.
s32 usbevents_read(usbevents_t& obj, std::vector<mtpevent_t>& out);
// The bytes of one read, which may hold several containers and the start of
// one more: `ended` when the device ended the read (a short packet) rather than
// the time limit. A container the device ends before its declared length is one
// whose data it keeps for Get Extended Event Data, asked for here; one that
// follows whole containers in the read goes on in the next read.
void usbevents_take(usbevents_t& obj, const u8* data, u32 n, bool ended, std::vector<mtpevent_t>& out);

// An interrupt container as an event; false (logged) for anything else.
bool usbptp_event_parse(const u8* bytes, u32 n, mtpevent_t& out);
// Whether the PTP layer expects this event; the parameter is adjusted to what
// it reads (0 where it takes none).
bool usbptp_event_filter(mtpevent_t& event);
// USB library errors that mean the device handle is hung or gone.
bool usbptp_has_hung(s32 error);
// A camera whose handle hung (not one that is gone) is put back into a known
// state before it is closed, so that the reopen which follows finds it
// answering: the class Device Reset request, and when the camera does not take
// that, a reset of the USB device. True when either was done; nothing is sent to
// a camera that is gone or has not hung.
bool usbptp_recover(usbptp_t& obj);

// The three commands of a transport part, with the trigger latch. An execute
// waits on it before anything is sent, and a called-off latch sends nothing
// (answer 0x0001). A write sends its data and waits before the end of the data
// phase; a called-off latch still ends the phase, and the camera's response is
// the answer. A read never waits. A released latch is logged once the command
// or the end of the phase is on its way.
u32 usbptp_execute(usbptp_t& obj, transport_t& t, s32 latch, u32 operation, const u32* params, u32 count);
u32 usbptp_read(usbptp_t& obj, u32 operation, const u32* params, u32 count, mtpbuffer_t& buffer);
u32 usbptp_write(usbptp_t& obj, transport_t& t, s32 latch, u32 operation, const u32* params, u32 count,
                 const mtpbuffer_t& buffer);

}  // namespace zu
