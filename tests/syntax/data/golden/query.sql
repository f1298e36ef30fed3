-- Orders of the last year.
SELECT o.id, COUNT(*) AS lines, SUM(l.price) AS total
FROM orders o
INNER JOIN order_lines l ON l.order_id = o.id
WHERE o.created >= '2026-01-01' /* inclusive */
  AND o.status <> 'cancelled'
GROUP BY o.id
HAVING total > 100.5 ;
/* an open
   comment */ create table t ( id int primary key );
