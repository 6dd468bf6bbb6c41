/*
 * Decides whether start-up may go on, reaching the system only through RuntimeDesk.
 */
#include "runtime_check.hpp"

namespace mirel::shell {

const char* const kRuntimeDialogText =
    "Chưa tìm thấy Microsoft Edge WebView2 Runtime để mở Quokla.\n\nBạn chỉ cần cài thành phần này một lần. Sau khi "
    "cài, mở lại Mirel; các chức năng nghiệp vụ vẫn dùng được khi không có Internet.\n\nBấm Có để mở trang tải chính "
    "thức của Microsoft (cần Internet). Nếu máy không có mạng, hãy tải bộ cài Evergreen Standalone Installer trên "
    "máy khác rồi chép sang để cài.\n\nDữ liệu cửa hàng không bị thay đổi. Mở trang tải ngay?";

std::optional<int> check_runtime(RuntimeDesk& desk) {
  if (desk.runtime_present()) return std::nullopt;
  if (desk.ask_yes_no(kRuntimeDialogCaption, kRuntimeDialogText)) desk.open_page(kRuntimeDownloadPage);
  // Yes and No both end here; shell_main returns this value as its exit code before it makes the
  // key or any folder.
  return 0;
}

}  // namespace mirel::shell
