#pragma once
// The output of a program a test started, collected as it comes (its log lines go
// to the console too), so the test can wait for a line while the program runs.
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace zu::test {

struct processoutput_t {
  std::mutex mutex;
  std::string text;
  std::thread reader;

  // Reads the pipe's end until the program closes it.
  void start(int fd) {
    reader = std::thread([this, fd] {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) {
        std::lock_guard<std::mutex> lock(mutex);
        text.append(buf, size_t(n));
      }
      close(fd);
    });
  }
  bool contains(const std::string& needle) {
    std::lock_guard<std::mutex> lock(mutex);
    return text.find(needle) != std::string::npos;
  }
  // Up to 30 s; a real process, so there is no clock seam to move.
  bool wait_for(const std::string& needle) {
    for (int i = 0; i < 600; ++i) {
      if (contains(needle)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string finish() {
    reader.join();
    return text;
  }
};

}  // namespace zu::test
