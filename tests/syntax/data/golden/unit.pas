unit Demo;

interface

{ A block comment
  on two lines }
function Twice(X: Integer): Integer;

implementation

(* another comment *)
function Twice(X: Integer): Integer;
begin
  Result := X * 2 ; // doubled
  WriteLn('It''s done', $FF , 12 );
END;

end.
