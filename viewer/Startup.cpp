#include "Startup.h"

#include "Application.h"
#include "LogView.h"

namespace tvl {

int RunViewer(int& argc, char** argv, const std::function<void(TFormLog&)>& beforeShow) {
  TApplication app(argc, argv);
  app.SetTitle(ApplicationTitle);
  TFormLog form;
  FormLog = &form;
  if (beforeShow) beforeShow(form);
  TApplication::Guarded([&form] { form.show(); });
  app.exec();
  return 0;
}

}  // namespace tvl
