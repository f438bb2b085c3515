// The target that owns the tests' precompiled header needs a source of its own.
int main() { return 0; }
