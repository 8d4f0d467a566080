#include "zarn/engine/zarn_dynamic_work_engine.h"

#include "toolkit/util/system/cpu.h"
#include "toolkit/util/system/tsc.h"
#include "zarn/engine/_zarn_dynamic_work_engine_impl.h"

namespace zarn {

zarn_dynamic_work_engine::zarn_dynamic_work_engine(const zarn_string& name, const zarn_string& threadName)
    : zarn_dynamic_work_engine(name, threadName, 2, bex::system::cpu::virtualCoreCount()) {}

zarn_dynamic_work_engine::zarn_dynamic_work_engine(const zarn_string& name, const zarn_string& threadName,
                                                   unsigned long initialLimit, unsigned long threadCount)
    : _pImpl(new _zarn_dynamic_work_engine_detail::_zarn_dynamic_work_engine_impl(
          name, threadName, initialLimit, threadCount, &bex::system::tsc::read)) {}

zarn_dynamic_work_engine::~zarn_dynamic_work_engine() { delete _pImpl; }

void zarn_dynamic_work_engine::execute(unsigned long count, const work_function& work, const resize_function& resize) {
  _pImpl->execute(count, work, resize);
}

}  // namespace zarn
