// Prints each embedded file named on the command line as "name=content", or "name missing";
// without names, every embedded file. The files are in a static library that nothing refers to.
void show_files(int argc, char** argv);

int main(int argc, char** argv) { show_files(argc, argv); }
