// The composition root: the one place that chooses the worker's recognizer (TRR_RECOGNIZER at build time)
// and makes it.

#include <unistd.h>

#include <cstdio>

#include "worker/worker_loop.h"

#ifdef TRR_RECOGNIZER_TESSERACT
#include "app/tesseract_recognizer.h"
#else
#include "app/clock_text_recognizer.h"
#endif

int main() {
#ifdef TRR_RECOGNIZER_TESSERACT
    const auto recognizer = trr::app::makeTesseractRecognizer(trr::engines::tesseract::shippedTesseractSettings());
#else
    const auto recognizer = trr::app::makeShippedClockTextRecognizer();
#endif
    return trr::runWorker(STDIN_FILENO, stdout, *recognizer);
}
