// A module linked without a build ID.
extern "C" __attribute__((visibility("default"))) int NvsePayloadNoBuildIdModule() {
    return 45;
}
