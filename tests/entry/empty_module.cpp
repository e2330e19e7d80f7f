// A loadable module without the entries, for the host's missing-entry error.
extern "C" __attribute__((visibility("default"))) int OtherEntry() {
    return 7;
}
