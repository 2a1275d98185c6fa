#include "Startup.h"

#include "Application.h"
#include "LogView.h"

namespace tvl {

int RunViewer(int& argc, char** argv, const std::function<void(TFormLog&)>& beforeShow) {
  // The program reads no command-line arguments: Qt gets the program's name alone, so that none of
  // its own options (-style, -reverse, -geometry, -qwindowtitle, -platform, ...) reaches it. The
  // environment (DISPLAY, QT_QPA_PLATFORM, QT_SCALE_FACTOR, QT_STYLE_OVERRIDE) works as for every
  // Qt program.
  int programOnly = argc > 0 ? 1 : 0;
  char* name[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  TApplication app(programOnly, name);
  app.SetTitle(ApplicationTitle);
  TFormLog form;
  FormLog = &form;
  if (beforeShow) beforeShow(form);
  TApplication::Guarded([&form] { form.show(); });
  app.exec();
  return 0;
}

}  // namespace tvl
