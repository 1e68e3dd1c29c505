// An encoder that completes every job at once without writing anything, for
// tests of the dialog that need the module's entry points but no output.
#pragma once

#include "convert/EncoderModule.h"

namespace quiet_encoder {

inline int Succeed()
{
    return 0;
}
inline int SucceedWith(void*)
{
    return 0;
}
inline int Complete(EncodeJob*)
{
    return kEncoderCompleted;
}

} // namespace quiet_encoder

inline EncoderEntryPoints QuietEncoder()
{
    EncoderEntryPoints points;
    points.init = quiet_encoder::Succeed;
    points.start = quiet_encoder::Complete;
    points.end = quiet_encoder::Succeed;
    points.show = quiet_encoder::Succeed;
    points.option = quiet_encoder::SucceedWith;
    return points;
}
