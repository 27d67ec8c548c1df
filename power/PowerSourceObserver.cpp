/*
 * Forwards change notices through a lifetime guard, looking up onChange at each notice so the
 * owner can set it after construction.
 */
#include "power/PowerSourceObserver.h"

namespace voltaro {

PowerSourceObserver::PowerSourceObserver(PowerChangeSource& source) {
  isObserving_ = source.subscribe(lifetime_.guard([this] {
    if (onChange) onChange();
  }));
}

}  // namespace voltaro
