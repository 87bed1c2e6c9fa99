// velmora: the Ambrel Zavedu application.
#include "apps/velmora/shell.hpp"

int main(int argc, char** argv) { return velmora::main(argc, argv); }
