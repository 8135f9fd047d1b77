#include "worker/worker_loop.h"

#include <cstdio>
#include <unistd.h>

int main() { return trr::runWorker(STDIN_FILENO, stdout); }
