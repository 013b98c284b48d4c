// Placeholder until the parser lands: recovers nothing.
int main() { return 0; }
