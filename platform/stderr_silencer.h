#pragma once

namespace trr::platform {

/// While alive, points file descriptor 2 at /dev/null and restores it afterwards. The decoder libraries under
/// Leptonica (libpng, libjpeg, libtiff) print their complaints about damaged data straight to standard
/// error, which the worker never writes; this is the one place that keeps them off it. Single-threaded use.
class StderrSilencer {
public:
    StderrSilencer();
    ~StderrSilencer();
    StderrSilencer(const StderrSilencer&) = delete;
    StderrSilencer& operator=(const StderrSilencer&) = delete;
    StderrSilencer(StderrSilencer&&) = delete;
    StderrSilencer& operator=(StderrSilencer&&) = delete;

private:
    int savedFd_ = -1;
};

}  // namespace trr::platform
