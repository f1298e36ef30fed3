#region Usings
using System;
#endregion
/* A block comment
   over two lines */
namespace Demo;

public sealed class Counter
{
    private const int Limit = 0x1F ;
    public double Ratio { get; init; } = 1.5e+3 ;

    public async Task<int> CountAsync(string? text)
    {
        var path = "C:\\dir\\"; char quote = '\'';
        string said = "say \"hi\" // not a comment";
        if (text is null) { return 0 ; }
        await Task.Yield(); // a line comment
        return text.Length;
    }
}
