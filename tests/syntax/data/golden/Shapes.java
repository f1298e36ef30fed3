package demo.shapes;

import java.util.List;

/**
 * A Javadoc comment.
 */
@FunctionalInterface
public interface Area { double of(Shape s); }

public sealed class Shape permits Circle {
    static final long MASK = 0xFF ;
    private final String name = "shape \"one\"";

    @Override
    public String toString() {
        var text = """
            a text block
            """;
        char c = '\\'; // an escaped backslash
        return name + 42 + text + c;
    }
}
