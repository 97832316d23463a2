#include "background_runner.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace lorvane {

void QtBackgroundRunner::Run(std::function<void()> work, std::function<void()> done) {
  // done goes through the application object, which outlives every window:
  // a result that arrives after its window is gone finds nobody to tell
  // (the layer's own guard) rather than a deleted receiver.
  QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)]() mutable {
    work();
    work = nullptr;
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(done), Qt::QueuedConnection);
  });
}

}  // namespace lorvane
