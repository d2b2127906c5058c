// The store tests' tools for children killed part-way (TChild and the
// checks beside it), built into this test program too: one definition
// serves both folders.
#include "store/StoreHarness.cpp"
