// "Calculate" on the Stabilizer tab.
#pragma once

#include "Message.h"

#include <string>

namespace tw {

class Module1;

// The three Stabilizer boxes as typed.
struct StabilizerInputs {
    std::string chlorine;    // txtCl
    std::string ph;          // txtpH(1)
    std::string stabilizer;  // txtStb
};

// The whole press: the one box it shows. Only a press that gets as far as
// advice writes StabilizerAdvice; one refused after the gates has refreshed
// VolumeKl and nothing else.
Message calculateStabilizer(const StabilizerInputs &inputs, Module1 &module);

} // namespace tw
