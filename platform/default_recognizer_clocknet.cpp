// The worker's recognizer when it is built with our own clock-text network (TRR_RECOGNIZER=clocknet, the
// default).

#include "platform/clocknet_embedded_model.h"
#include "platform/clocknet_recognizer.h"
#include "platform/text_recognizer.h"

namespace trr::platform {

std::unique_ptr<TextRecognizer> makeDefaultTextRecognizer() {
    return makeClockNetTextRecognizer(embeddedClockNetModels(), embeddedClockNetFormat());
}

}  // namespace trr::platform
