// Package server answers requests.
package server

import (
	"fmt"
	"net/http"
)

/* A block comment
   over two lines */
const limit = 0x1F

func Handle(w http.ResponseWriter, r *http.Request) error {
	var count int = 42
	ratio := 1.5e+3
	quote := '\''
	path := `C:\dir\`
	query := `SELECT *
FROM table`
	if r == nil { return fmt.Errorf("no \"request\"") }
	fmt.Fprintln(w, count, ratio, quote, path, query, len(query))
	return nil
}
