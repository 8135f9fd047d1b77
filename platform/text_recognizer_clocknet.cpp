// The worker's recognizer when it is built with our own clock-text network (TRR_RECOGNIZER=clocknet).

#include "platform/clocknet_recognizer.h"
#include "platform/text_recognizer.h"

#ifndef TRR_CLOCKNET_MODEL
#error "TRR_CLOCKNET_MODEL must name the network's ONNX file"
#endif

namespace trr::platform {

std::unique_ptr<TextRecognizer> makeDefaultTextRecognizer() { return makeClockNetTextRecognizer(TRR_CLOCKNET_MODEL); }

}  // namespace trr::platform
