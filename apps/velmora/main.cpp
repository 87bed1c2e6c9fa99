// velmora: the Ambrel Zavedu application.
#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kProductName = "Ambrel Zavedu";
constexpr std::string_view kVersion = "0.8.1";
constexpr std::string_view kProductUrl = VELMORA_PRODUCT_URL;

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::printf("%.*s %.*s\n%.*s\n", static_cast<int>(kProductName.size()), kProductName.data(),
                        static_cast<int>(kVersion.size()), kVersion.data(),
                        static_cast<int>(kProductUrl.size()), kProductUrl.data());
            return 0;
        }
    }
    std::fprintf(stderr, "velmora: the window is not available in this build yet; try --version\n");
    return 2;
}
