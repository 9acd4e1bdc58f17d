-- A terminal database for tests and the demo: every table and column that the exchange server
-- writes, with keys under which a repeated code is an integrity rejection.
-- Make a file with: sqlite3 dbtsd_v2.2.sdf < testbed/schema.sql

CREATE TABLE tbfoods (
  idout    NVARCHAR(50)  NOT NULL PRIMARY KEY,
  name     NVARCHAR(200) NOT NULL DEFAULT '',
  pricein  NUMERIC(18,2) NOT NULL DEFAULT 0,
  priceout NUMERIC(18,2) NOT NULL DEFAULT 0
);

CREATE TABLE tbshtrih (
  id       INTEGER PRIMARY KEY,
  idout    NVARCHAR(50)  NOT NULL,
  shtrih   NVARCHAR(50)  NOT NULL UNIQUE,
  subname  NVARCHAR(200) NOT NULL DEFAULT '',
  pricein  NUMERIC(18,2) NOT NULL DEFAULT 0,
  priceout NUMERIC(18,2) NOT NULL DEFAULT 0
);

CREATE TABLE tbcontragents (
  idout NVARCHAR(50)  NOT NULL PRIMARY KEY,
  name  NVARCHAR(200) NOT NULL DEFAULT ''
);

CREATE TABLE tbwarehouse (
  idout NVARCHAR(50)  NOT NULL PRIMARY KEY,
  name  NVARCHAR(200) NOT NULL DEFAULT ''
);

CREATE TABLE tbusers (
  idout NVARCHAR(50)  NOT NULL PRIMARY KEY,
  name  NVARCHAR(200) NOT NULL,
  pass  NVARCHAR(50)  NOT NULL,
  l1 INT NOT NULL, l2 INT NOT NULL, l3 INT NOT NULL, l4 INT NOT NULL,
  l5 INT NOT NULL, l6 INT NOT NULL, l7 INT NOT NULL
);

CREATE TABLE tbsettings (
  idout NVARCHAR(50)  NOT NULL PRIMARY KEY,
  p1    NVARCHAR(200) NOT NULL,
  p2 INT NOT NULL, p3 INT NOT NULL, p4 INT NOT NULL,
  p5 INT NOT NULL, p6 INT NOT NULL, p7 INT NOT NULL,
  idoutuser INT NOT NULL
);

-- Document numbers are never reused, also after the table was cleared: lines refer to them.
CREATE TABLE tbdocums (
  id        INTEGER PRIMARY KEY AUTOINCREMENT,
  typedoc   INT           NOT NULL,
  idout     NVARCHAR(50)  NOT NULL UNIQUE,
  name      NVARCHAR(200) NOT NULL DEFAULT '',
  dt        DATETIME      NOT NULL,
  idobject1 NVARCHAR(50)  NOT NULL DEFAULT '',
  idobject2 NVARCHAR(50)  NOT NULL DEFAULT '0'
);

CREATE TABLE tbsubdoc (
  id        INTEGER PRIMARY KEY,
  iddoc     INT           NOT NULL,
  idoutfood NVARCHAR(50)  NOT NULL,
  price     NUMERIC(18,2) NOT NULL,
  [plan]    NUMERIC(18,3) NOT NULL,
  fact      NUMERIC(18,3) NOT NULL,
  shtrih    NVARCHAR(50)  NOT NULL DEFAULT ''
);
CREATE INDEX tbsubdoc_iddoc ON tbsubdoc (iddoc);

CREATE TABLE tbdetailsubdoc (
  id       INTEGER PRIMARY KEY,
  idsubdoc INT           NOT NULL,
  shtrih   NVARCHAR(50)  NOT NULL DEFAULT '',
  quantity NUMERIC(18,3) NOT NULL DEFAULT 0
);

CREATE TABLE tbpricepost (
  idout        NVARCHAR(50)  NOT NULL PRIMARY KEY,
  idcontragent INT           NOT NULL,
  idfood       INT           NOT NULL,
  price        NUMERIC(18,2) NOT NULL
);
