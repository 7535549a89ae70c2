#pragma once

#include <string>

#include "testing/fake_platform.h"
#include "tablet/simulated_tablet.h"
#include "tablet/tablet_script.h"

namespace carvelin {

// A scripted serial line with the simulated tablet at its far end, for
// running the program on fakes as an operator at the tablet would.
class ScriptedTabletPort : public ScriptedSerialPort {
 public:
  explicit ScriptedTabletPort(std::string_view script)
      : ScriptedSerialPort([this](std::string_view sent) { return Exchange(sent); },
                           [this] { return Exchange({}); }),
        tablet_(ParseTabletScript(script)) {}

  const SimulatedTablet& tablet() const { return tablet_; }

 private:
  std::string Exchange(std::string_view sent) {
    tablet_.Receive(sent);
    std::string bytes(tablet_.Outgoing());
    tablet_.Sent(bytes.size());
    return bytes;
  }

  SimulatedTablet tablet_;
};

}  // namespace carvelin
