// Start-up of the viewer: the application object, its title, the one window, the message loop.
// File names on the command line are not opened.
#include "Application.h"
#include "LogView.h"

#ifdef TVL_QUIT_AFTER_FIRST_PAINT
#include "FirstPaintProbe.h"
#endif

int main(int argc, char** argv) {
  tvl::TApplication app(argc, argv);
  app.SetTitle(tvl::ApplicationTitle);
  tvl::TFormLog form;
  tvl::FormLog = &form;
#ifdef TVL_QUIT_AFTER_FIRST_PAINT
  tvl::QuitAfterFirstPaint(form);
#endif
  tvl::TApplication::Guarded([&form] { form.show(); });
  app.exec();
  return 0;
}
