#pragma once
// The output of a program a test started, collected as it comes (its log lines go
// to the console too), so the test can wait for a line while the program runs.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace zu::test {

struct processoutput_t {
  std::mutex mutex;
  std::condition_variable grown;  // more text, or the end of it
  std::string text;
  bool ended = false;
  std::thread reader;

  // Reads the pipe's end until the program closes it.
  void start(int fd) {
    reader = std::thread([this, fd] {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          text.append(buf, size_t(n));
        }
        grown.notify_all();
      }
      close(fd);
      {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
      }
      grown.notify_all();
    });
  }
  bool contains(const std::string& needle) {
    std::lock_guard<std::mutex> lock(mutex);
    return text.find(needle) != std::string::npos;
  }
  // Woken by each piece of output; false when the text did not come within the
  // time limit or the program closed its output first.
  bool wait_for(const std::string& needle, int seconds = 30) {
    std::unique_lock<std::mutex> lock(mutex);
    grown.wait_for(lock, std::chrono::seconds(seconds),
                   [&] { return ended || text.find(needle) != std::string::npos; });
    return text.find(needle) != std::string::npos;
  }
  std::string finish() {
    reader.join();
    return text;
  }
};

}  // namespace zu::test
