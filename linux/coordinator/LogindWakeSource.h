#pragma once

#include <QObject>
#include <functional>

#include "base/Log.h"
#include "coordinator/ModelPorts.h"

namespace voltaro {

// Wakes from logind: its PrepareForSleep signal on the system bus with false
// ends a sleep. Delivered by QtDBus on the main thread.
class LogindWakeSource final : public QObject, public WakeSource {
  Q_OBJECT

 public:
  LogindWakeSource() = default;
  // False without a system bus or when the match can't be added.
  bool subscribe(std::function<void()> onWake) override;

 public Q_SLOTS:
  void prepareForSleep(bool starting);

 private:
  std::function<void()> onWake_;
  Logger log_{"Wake"};
};

}  // namespace voltaro
