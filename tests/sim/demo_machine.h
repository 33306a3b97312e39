// The demo machine of tools/demo/ with the stand-in libraries it names: two
// QLogic adapters the package supports (the QLE2562 of bus 5 with an upgrade
// pending, the QLE2672 carrying the package's own boot BIOS) and an Emulex
// adapter it does not. For the end-to-end tests of the QLogic program, whose
// targets define ZRN_DEMO_DIR and the stand-in libraries' paths.
#ifndef ZRN_TESTS_SIM_DEMO_MACHINE_H_
#define ZRN_TESTS_SIM_DEMO_MACHINE_H_

#include "tests/sim/scenario.h"

namespace zrn_sim {

// Lays the demo machine out in `s`; a test adds what it changes after.
inline Scenario& DemoMachine(Scenario& s) {
  return s.Import(ZRN_DEMO_DIR)
      .CopyFile("/usr/lib/libqlsdm.so", ZRN_STANDIN_EXT_LIBRARY)
      .CopyFile("/usr/lib64/libfchba_emx.so", ZRN_STANDIN_LIBRARY)
      .CopyFile("/usr/lib64/libemsdm.so", ZRN_MGMT_STANDIN_LIBRARY);
}

}  // namespace zrn_sim

#endif  // ZRN_TESTS_SIM_DEMO_MACHINE_H_
