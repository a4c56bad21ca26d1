// Photo transfer between two grids in one process: grid 0 pulls photos of 25 MB
// from grid 1 through message sockets, piece by piece, and saves each one. Beside
// it, the same bytes go the same way (read from the holder's file, built into
// messages of the same piece size, through a socket, copied out at the other end,
// its hash checked and saved to a file there) with nothing else done: the plain
// copy the transfer could at best approach. The two take turns.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "../bench_turns.h"
#include "zu/camera/camera_photofile.h"
#include "zu/core/core_file.h"
#include "zu/grid/grid_transfer.h"

namespace zu {
namespace {

using frame_t = std::vector<u8>;

// Frames in flight, and delivered frames kept for their memory: a link's buffers
// are reused, as a socket's are, on both sides of the comparison.
struct wire_t {
  std::deque<frame_t> frames;
  std::vector<frame_t> spare;
  bool empty() const { return frames.empty(); }
  frame_t take() {
    frame_t f = std::move(frames.front());
    frames.pop_front();
    return f;
  }
  void recycle(frame_t&& f) { spare.push_back(std::move(f)); }
};

constexpr u32 kPieceSize = 8388608;

void push_frame(wire_t& wire, const msg_t* msg) {
  const u8* p = reinterpret_cast<const u8*>(msg);
  frame_t f;
  if (!wire.spare.empty()) {
    f = std::move(wire.spare.back());
    wire.spare.pop_back();
  }
  f.assign(p, p + msg_num_bytes(msg));
  wire.frames.push_back(std::move(f));
}

// A grid node's socket: its link context is the wire to the other grid.
bool node_send(msgsocket_t*, msg_t* msg, void* userctx) {
  gridnode_t* node = static_cast<gridnode_t*>(userctx);
  push_frame(*static_cast<wire_t*>(node->link_context), msg);
  return true;
}

bool plain_send(msgsocket_t*, msg_t* msg, void* userctx) {
  push_frame(*static_cast<wire_t*>(userctx), msg);
  return true;
}

f64 thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return f64(t.tv_sec) + f64(t.tv_nsec) * 1e-9;
}

struct side_t {
  grid_t grid;
  std::string address;
};

struct bench_t {
  std::string folder;
  side_t sides[2];
  wire_t wires[2][2];  // [from][to]
  gridlistener_t listener;
  std::vector<gridphoto_t*> pulled;

  gridnode_t* peer(int i, int j) {
    string_t key;
    string_init(key);
    string_set_std(key, sides[j].address);
    gridnode_t* n = grid_find_node(sides[i].grid, key, true);
    string_free(key);
    return n;
  }

  void open(int i) {
    side_t& s = sides[i];
    gridsetup_t setup;
    gridsetup_init(setup);
    string_set_std(setup.name, "bench-" + std::to_string(i));
    string_set_std(setup.version, "v4.1.0");
    string_set_std(setup.data_folder.path, folder + "/data" + std::to_string(i));
    grid_init(s.grid, setup);
    gridsetup_free(setup);
    string_set_std(s.grid.options.camera.download_path, folder + "/download" + std::to_string(i));
    grid_start(s.grid);
    s.address = "10.0.0." + std::to_string(i + 1);
    string_t address, endpoint;
    string_init(address);
    string_init(endpoint);
    string_set_std(address, s.address);
    string_set_std(endpoint, "tcp://" + s.address + ":7000");
    grid_set_local_address(s.grid, address, endpoint);
    string_free(address);
    string_free(endpoint);
  }

  void link(int i, int j) {
    gridnode_t* n = peer(i, j);
    string_t endpoint;
    string_init(endpoint);
    string_set_std(endpoint, "tcp://" + sides[j].address + ":7000");
    grid_open_node(sides[i].grid, n, endpoint, 0, node_send, nullptr, &wires[i][j]);
    string_free(endpoint);
  }

  // Carries frames across until both wires are quiet.
  void pump() {
    for (bool moved = true; moved;) {
      moved = false;
      msgchannel_dispatch(0, TIMEUNIT_Zero);
      for (int i = 0; i < 2; ++i) {
        int j = 1 - i;
        while (!wires[i][j].empty()) {
          frame_t f = wires[i][j].take();
          msgsocket_receive(peer(j, i)->socket, sides[j].grid.node_grid.id, reinterpret_cast<msg_t*>(f.data()));
          wires[i][j].recycle(std::move(f));
          moved = true;
        }
      }
    }
  }

  // Grid 1 holds `count` photos whose files all have `bytes`; grid 0 learns of them.
  void setup(int count, const buffer_t& bytes) {
    char tmpl[] = "/tmp/zu-transfer-bench-XXXXXX";
    folder = mkdtemp(tmpl);
    open(0);
    open(1);
    link(0, 1);
    link(1, 0);
    pump();
    grid_t& holder = sides[1].grid;
    string_t path;
    string_init(path);
    string_t name;
    string_init(name);
    for (int k = 0; k < count; ++k) {
      string_printf(name, "P_%03d", k);
      // Each photo has a file of its own, as on a holder's disk.
      string_printf(path, "%s/download1/P_%03d.JPG", folder.c_str(), k);
      filesys_save_str(path, bytes, FILEFLAG_CreateDir);
      gridphoto_t* p = grid_find_photo(holder, name, true);
      gridnode_add_photo(holder.local_node, p);
      p->photo.location = PHOTOLOCATION_LocalDisk;
      p->photo.format = CODEC_JPEG;
      p->photo.is_image = true;
      p->photo.file_size = buffer_num_bytes(bytes);
      string_printf(p->photo.computed_name, "P_%03d.JPG", k);
      string_set(p->photo.name, p->photo.computed_name);
      pathparts_set(p->photo.file_path, path);
      if (k == 0)
        photo_hash(p->photo.hash, p->photo.name, bytes);
      else
        string_set(p->photo.hash, (*array_get(holder.photo_list, array_size(holder.photo_list) - 2))->photo.hash);
      p->saved = true;
      grid_photo_changed(holder, p, true);
      pump();
      pulled.push_back(grid_find_photo(sides[0].grid, name, false));
    }
    string_free(name);
    string_free(path);
    // Saved files are let go at once, so a run does not fill the disk.
    gridlistener_init(listener);
    listener.on_photo_saved = [](void*, gridphoto_t* p) { filesys_delete_str(p->photo.file_path.path); };
    grid_add_listener(sides[0].grid, &listener);
  }

  // Queues every photo again and runs the two grids until all are saved.
  bool pull_all() {
    grid_t& g = sides[0].grid;
    for (gridphoto_t* p : pulled) {
      p->saved = false;
      p->transfer.status = GRIDTRANSFERSTATUS_None;
      grid_queue_transfer(g, p);
    }
    for (int tick = 0; tick < 100000 && array_not_empty(g.transfer_queue); ++tick) {
      grid_update(g);
      pump();
    }
    for (gridphoto_t* p : pulled)
      if (!p->saved) return false;
    return true;
  }

  void close() {
    grid_remove_listener(sides[0].grid, &listener);
    for (side_t& s : sides) {
      grid_stop(s.grid);
      grid_free(s.grid);
    }
    string_t f;
    string_init(f);
    string_set_std(f, folder);
    filesys_delete_str(f);
    string_free(f);
  }
};

// The same bytes read from the holder's file, through a socket in messages of the
// same piece size, copied into one buffer per photo at the other end and saved
// (and let go at once, as the transfer's saved photos are).
struct plain_t {
  msgnode_t source;
  msgnode_t sink;
  msgsocket_t out;  // the source's way to the peer
  msgsocket_t in;   // the peer as the sink sees it
  wire_t wire;
  msgwriter_t writer;
  buffer_t received;

  void open() {
    msgnode_init(source);
    msgnode_init(sink);
    msgsocket_init(out);
    msgsocket_init(in);
    msgwriter_init(writer);
    buffer_init(received);
    msgnode_attach(source, nullptr, nullptr);
    msgnode_attach(sink, [](msgnode_t*, const msg_t* m, void* u) {
      buffer_t piece;
      buffer_init(piece);
      msgdata_get_raw(msg_data(m), nullptr, GRIDFIELD_TransferData, piece);
      buffer_append(*static_cast<buffer_t*>(u), piece);
    }, &received);
    msgsocket_attach(out, plain_send, &wire);
    msgsocket_attach(in, plain_send, &wire);
  }

  bool send(const std::string& folder, int count) {
    string_t held, target;
    string_init(held);
    string_init(target);
    string_t hash;
    string_init(hash);
    bool ok = true;
    buffer_t bytes;
    buffer_init(bytes);
    for (int k = 0; k < count && ok; ++k) {
      s64 stamp = 0;
      string_printf(held, "%s/download1/P_%03d.JPG", folder.c_str(), k);
      ok = filesys_load_str(held, bytes, stamp);
      if (!ok) break;
      // Room for the whole photo before its first piece, as ours takes it.
      buffer_clear(received);
      buffer_reserve(received, buffer_num_bytes(bytes));
      for (u64 at = 0; at < buffer_num_bytes(bytes); at += kPieceSize) {
        buffer_t piece;
        buffer_init_const(piece, buffer_bytes(bytes) + at, std::min<u64>(kPieceSize, buffer_num_bytes(bytes) - at));
        msgwriter_lock(writer);
        msgwriter_push(writer, GRIDMSG_TransferPhoto, MSGDATATYPE_Object);
        msgwriter_add_raw(writer, GRIDFIELD_TransferData, piece);
        msg_t* m = nullptr;
        msgwriter_pop(writer, &m);
        m->msg_type = MSGTYPE_Event;
        m->src_id = source.id;
        msg_send(out.id, m);
        msgwriter_unlock(writer);
        while (!wire.empty()) {
          frame_t f = wire.take();
          msgsocket_receive(in, sink.id, reinterpret_cast<msg_t*>(f.data()));
          wire.recycle(std::move(f));
        }
      }
      // The receiver checks the bytes against the photo's hash, as ours does.
      photo_hash(hash, target, received);
      string_printf(target, "%s/plain/P_%03d.JPG", folder.c_str(), k);
      ok = ok && filesys_save_str(target, received, FILEFLAG_CreateDir);
      filesys_delete_str(target);
    }
    buffer_free(bytes);
    string_free(held);
    string_free(target);
    string_free(hash);
    return ok;
  }

  void close() {
    msgsocket_detach(out);
    msgsocket_detach(in);
    msgnode_detach(source);
    msgnode_detach(sink);
    msgsocket_free(out);
    msgsocket_free(in);
    msgnode_free(source);
    msgnode_free(sink);
    msgwriter_free(writer);
    buffer_free(received);
  }
};

void BM_GridTransferVsPlainCopy(benchmark::State& state) {
  const int count = int(state.range(0));
  const u64 size = u64(state.range(1));
  buffer_t bytes;
  buffer_init(bytes);
  void* out = nullptr;
  buffer_lock_discard(bytes, size, out);
  u32 x = 12345;
  for (u64 i = 0; i < size; ++i) static_cast<u8*>(out)[i] = u8((x = x * 1664525u + 1013904223u) >> 24);
  buffer_set_num_bytes(bytes, size);
  bench_t grids;
  grids.setup(count, bytes);
  plain_t plain;
  plain.open();
  // In turns, the side going first alternating; each run moves every photo once.
  const turnsnames_t names{"ours", "copy", "runs_s", "ratio"};
  const f64 bytes_per_run = f64(size) * f64(count);
  if (run_in_turns(
          state, names, 1, thread_seconds, [&] { return grids.pull_all(); },
          [&] { return plain.send(grids.folder, count); })) {
    state.counters["ours_MB/s"] = state.counters["ours_runs_s"] * bytes_per_run / 1e6;
    state.counters["copy_MB/s"] = state.counters["copy_runs_s"] * bytes_per_run / 1e6;
  }
  plain.close();
  grids.close();
  buffer_free(bytes);
}
BENCHMARK(BM_GridTransferVsPlainCopy)->Args({20, 25000000})->Args({4, 25000000})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zu
