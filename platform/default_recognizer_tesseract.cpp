// The worker's recognizer when it is built with the Tesseract adapter (TRR_RECOGNIZER=tesseract).

#include "platform/text_recognizer.h"
#include "platform/text_recognizer_tesseract_detail.h"

namespace trr::platform {

std::unique_ptr<TextRecognizer> makeDefaultTextRecognizer() {
    return makeTesseractTextRecognizer(shippedTesseractSettings());
}

}  // namespace trr::platform
