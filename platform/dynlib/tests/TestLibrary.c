/* A tiny library that the loader tests open by absolute path. */
__attribute__((visibility("default"))) int KxTestAddOne(int value) {
    return value + 1;
}
