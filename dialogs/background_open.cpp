#include "background_open.h"

#include <QThread>
#include <memory>

namespace nvse::dialogs {

void OpenInBackground(QObject* receiver, std::function<bool()> open,
                      std::function<void(bool)> done) {
    auto opened = std::make_shared<bool>(false);
    QThread* worker = QThread::create([open = std::move(open), opened] { *opened = open(); });
    // finished comes from the worker; the connections deliver it on the receiver's thread, and
    // are cut when the receiver is destroyed first.
    QObject::connect(worker, &QThread::finished, receiver,
                     [done = std::move(done), opened] { done(*opened); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

}  // namespace nvse::dialogs
