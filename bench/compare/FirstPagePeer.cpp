// The smallest program that shows a page in a terminal: it puts the terminal
// into raw mode, writes the page's bytes (read from the file named by its
// argument) and waits for input, as a terminal program waits for its user.
//   qv_first_page_peer <page bytes file>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    std::ifstream file(argv[1], std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
    termios raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    std::size_t done = 0;
    while (done < page.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, page.data() + done, page.size() - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    char key = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(STDIN_FILENO, &key, 1);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    return 0;
}
