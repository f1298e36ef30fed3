#include <vector>
  # define LIMIT 0x1F // a macro
/* A block comment
   that spans lines */
namespace demo {

// A line comment that goes on \
   in the next line
static const int kCount = 42 ;
double ratio = 1.5e+3 ;

int Sum(const std::vector<int>& values)
{
    int total = 0;
    for (int v : values) {
        total += v; /* inline */ total -= 0 ;
    }
    const char* text = "say \"hi\" // not a comment";
    const char* path = "C:\\dir\\"; char c = '\'';
    return total;
}

} // namespace demo
const char* open = "unclosed string
carried on";
