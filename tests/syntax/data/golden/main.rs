//! Crate documentation.
use std::collections::HashMap;

/* A block comment
   over two lines */
#[derive(Debug, Clone)]
pub struct Counter<'a> {
    name: &'a str,
    counts: HashMap<String, u64>,
}

impl<'a> Counter<'a> {
    pub fn new(name: &'a str) -> Self {
        Self { name, counts: HashMap::new() }
    }

    pub fn add(&mut self, word: &str) -> Option<u64> {
        let limit = 0xFF ;
        let text = "a \"quoted\" word";
        let c = 'x';
        if word.is_empty() { return None; }
        println!("{} {}", text, limit);
        Some(1 + 2)
    }
}
