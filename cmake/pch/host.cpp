// The program that makes a kind's precompiled headers; it is never run.
int main() { return 0; }
