<?php
declare(strict_types=1);

namespace App;

/* A block comment
   over two lines */
final class Greeter
{
    public function __construct(private string $name = "world") {}

    public function greet(int $times = 0x0A): string
    {
        $text = "Hello, {$this->name} \"friend\""; // a comment
        # another comment
        foreach (range(1, $times) as $i) { echo $text . PHP_EOL; }
        return $_GET['name'] ?? 'it\'s nobody';
    }
}
?>
