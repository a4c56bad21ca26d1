#pragma once
// Barcode test pictures made by qrencode, and the barcode service brought up and
// down around a test as the logic does.
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <string>

#include "app_support.h"
#include "zu/app/app_barcode.h"

namespace zu::test {

inline bool qrencode_installed() { return std::system("command -v qrencode >/dev/null 2>&1") == 0; }

// A 900 x 700 grey page with a qrencode code of `code` on it, or the page alone;
// the code's picture goes to `<dir>/<name>.png`.
inline QImage barcode_page(const std::string& dir, const std::string& name, const std::string& code) {
  QImage page(900, 700, QImage::Format_RGB888);
  page.fill(qRgb(200, 200, 200));
  if (!code.empty()) {
    const std::string png = dir + "/" + name + ".png";
    const std::string cmd = "qrencode -s 8 -m 4 -o '" + png + "' '" + code + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    QImage qr(QString::fromStdString(png));
    EXPECT_FALSE(qr.isNull());
    for (int y = 0; y < qr.height(); ++y)
      for (int x = 0; x < qr.width(); ++x) page.setPixel(150 + x, 100 + y, qr.pixel(x, y));
  }
  return page;
}

// Opens the service on this thread with its answers recorded on `grid`.
inline void barcode_service_start(appbarcode_t& svc, const appbarcodegrid_t& grid) {
  appbarcode_set_grid(svc, grid);
  appbarcode_open(svc);
}

// Ends the barcode thread when a scan started it.
inline void barcode_thread_stop(applogic_t& logic) {
  if (thread_is_running(logic.threads[APPTHREAD_Barcode])) {
    msg_send_eom(logic.nodes[APPTHREAD_Barcode + 1].id);
    thread_join(logic.threads[APPTHREAD_Barcode], 0, TIMEUNIT_Infinite);
  }
}

// Closes the service and ends the barcode thread when a scan started it.
inline void barcode_service_stop(appbarcode_t& svc, applogic_t& logic) {
  appbarcode_close(svc);
  barcode_thread_stop(logic);
}

// The service open for one scope, however the test leaves it.
struct BarcodeServiceScope {
  BarcodeServiceScope(appbarcode_t& s, applogic_t& l, const appbarcodegrid_t& grid) : svc(s), logic(l) {
    barcode_service_start(svc, grid);
  }
  ~BarcodeServiceScope() { barcode_service_stop(svc, logic); }
  BarcodeServiceScope(const BarcodeServiceScope&) = delete;
  BarcodeServiceScope& operator=(const BarcodeServiceScope&) = delete;
  appbarcode_t& svc;
  applogic_t& logic;
};

// Dispatches this thread's messages until the service has no scan pending.
inline bool barcode_service_wait_idle(const appbarcode_t& svc) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (appbarcode_num_pending(svc) > 0 && std::chrono::steady_clock::now() < end)
    msgchannel_dispatch(10, TIMEUNIT_Milliseconds);
  return appbarcode_num_pending(svc) == 0;
}

}  // namespace zu::test
