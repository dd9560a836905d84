/*
 * Hands the command line to RunApp and returns its result as the exit status.
 */
#include "app.h"

int main(int argc, char** argv) {
    return skyfork::cli::RunApp(argc, argv);
}
